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
// Where the current adapter's driver looks for the checksum: word 63, or on
// an 8255x the part's last word (ROMSize - 1).
uint16_t ChecksumWord();
// The value for word ChecksumWord() that makes words 0 to ChecksumWord() sum
// to 0xBABA; it reads the words below it only.
uint16_t CheckSum(const uint16_t *DataBuff);
