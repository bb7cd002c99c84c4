// The EEP file reader, for both part sizes.
#include <memory>
#include <string>

#include "harness.h"
#include "image/image.h"
#include "seeprom/seeprom.h"
#include "targets.h"

namespace fuzz {

namespace {
constexpr uint16_t kUntouched = 0xA55A;
}

int EepFile(const uint8_t *data, size_t size)
{
    const std::string path = WriteTemp("eep", std::string(reinterpret_cast<const char *>(data), size));
    for (uint16_t words : {uint16_t{64}, uint16_t{256}}) {
        ROMSize = words;
        // Exactly an image, so that a word read past its end is seen.
        auto image = std::make_unique<uint16_t[]>(kImageWords);
        for (int i = 0; i < kImageWords; ++i) image[i] = kUntouched;
        const uint8_t ok = ReadImage(path.c_str(), image.get());
        Require(ok == 0 || ok == 1);
        // Words past the part's size are never the reader's.
        for (int i = words; i < kImageWords; ++i) Require(image[i] == kUntouched);
        if (ok) {
            image[kChecksumWord] = CheckSum(image.get());
            uint16_t sum = 0;
            for (int i = 0; i <= kChecksumWord; ++i) sum = static_cast<uint16_t>(sum + image[i]);
            Require(sum == kChecksumSum);
        }
    }
    ROMSize = 64;
    return 0;
}

}  // namespace fuzz
