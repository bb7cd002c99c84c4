// A fresh machine and fresh program-wide state for every case.
#pragma once
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <vector>

#include "adapter/adapter.h"
#include "hw/hw.h"
#include "settings/settings.h"
#include "sim/machine.h"
#include "support/machine_doc.h"

class AdapterTest : public ::testing::Test {
protected:
    void SetUp() override { ResetState(); }
    void TearDown() override { sim::attach(nullptr); }

    // Program-wide state as at program start, on an empty machine.
    void ResetState()
    {
        std::memset(Adapter, 0, sizeof Adapter);
        NIC_Type = 0;
        LanNum = 0;
        EEPORT = 0;
        xID = 0;
        sID[0] = '\0';
        sFakeID[0] = '\0';
        Use({});
    }

    void Use(const std::vector<test::PciFunction> &functions)
    {
        std::string error;
        machine_ = sim::Machine::from_json(test::MachineDoc(functions), error);
        ASSERT_NE(machine_, nullptr) << error;
        sim::attach(machine_.get());
    }

    // The configuration addresses written to 0xCF8, each checked to be
    // followed at once by a 32-bit read of 0xCFC.
    std::vector<uint32_t> ConfigReads() const
    {
        std::vector<uint32_t> addresses;
        const auto &acc = machine_->accesses;
        for (size_t i = 0; i < acc.size(); i += 2) {
            EXPECT_EQ(acc[i].kind, sim::PortAccess::Kind::Out32) << "access " << i;
            EXPECT_EQ(acc[i].port, 0xCF8) << "access " << i;
            if (i + 1 >= acc.size()) {
                ADD_FAILURE() << "0xCF8 written last, 0xCFC never read";
                break;
            }
            EXPECT_EQ(acc[i + 1].kind, sim::PortAccess::Kind::In32) << "access " << i + 1;
            EXPECT_EQ(acc[i + 1].port, 0xCFC) << "access " << i + 1;
            addresses.push_back(acc[i].value);
        }
        return addresses;
    }

    std::unique_ptr<sim::Machine> machine_;
};
