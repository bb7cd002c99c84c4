// Port permissions of this process, asked for range by range and given back
// when the grant goes, so nothing stays open that the run did not need.
#pragma once
#include <cstdint>
#include <utility>
#include <vector>

namespace hwlinux {
class PortGrant {
public:
    PortGrant() = default;
    PortGrant(const PortGrant &) = delete;
    PortGrant &operator=(const PortGrant &) = delete;
    ~PortGrant();

    // 0 when ports from .. from + count - 1 may be used, else the kernel's errno.
    int allow(uint16_t from, uint16_t count);

private:
    std::vector<std::pair<uint16_t, uint16_t>> ranges_;
    bool all_ = false;
};
}  // namespace hwlinux
