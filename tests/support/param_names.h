// Names of parameterised cases: what the case is, never the bytes of its
// parameter, so the names stay the same from one build to the next.
#pragma once
#include <string>

#include <gtest/gtest.h>

namespace test {

// For case tables whose rows carry their own `name`.
struct ByName {
    template <class Row>
    std::string operator()(const testing::TestParamInfo<Row> &param_info) const
    {
        return std::string(param_info.param.name);
    }
};

// For cases over the two part sizes: "Words64", "Words256".
inline std::string PartSizeName(const testing::TestParamInfo<unsigned> &param_info)
{
    return "Words" + std::to_string(param_info.param);
}

}  // namespace test
