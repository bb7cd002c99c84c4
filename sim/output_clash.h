// The files a run writes (--trace, --bus-log) against the files it reads and
// keeps (the machine file, the EEP file of -i): an output naming one of them
// would destroy it, so such a run is refused before anything starts.
#pragma once
#include <string>
#include <vector>

namespace sim {

struct NamedFile {
    std::string what;  // "--trace", "the machine file", ...
    std::string path;
};

// The first output that names one of kept, or another output, as one line
// ("--trace bench.json is the machine file"); empty when there is none.
// Two names clash when they reach the same device and inode, or, for a file
// not there yet, spell the same absolute path.
std::string output_clash(const std::vector<NamedFile> &outputs, const std::vector<NamedFile> &kept);

}  // namespace sim
