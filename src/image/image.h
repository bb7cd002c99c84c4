// EEPROM image layout, EEP file reader and checksum.
#pragma once
#include <cstdint>

constexpr int kImageWords = 256;
constexpr int kChecksumWord = 63;
constexpr uint16_t kChecksumSum = 0xBABA;

// 1 when ROMSize words were read into Databuff, 0 otherwise; prints nothing.
// After a successful read, *Numbers (when given) is how many white-space-
// separated items the file holds in all, the words read included.
uint8_t ReadImage(const char *Filename, uint16_t *Databuff, long *Numbers = nullptr);
// The word 63 that makes words 0 to 63 sum to 0xBABA.
uint16_t CheckSum(const uint16_t *DataBuff);
