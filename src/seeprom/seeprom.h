// Serial EEPROM protocol: Microwire primitives, EEPROM commands, image write.
#pragma once
#include <csignal>
#include <cstdint>

// Control-register bits, the same in the byte register and in EECD.
constexpr uint32_t EE_SK = 0x01;
constexpr uint32_t EE_CS = 0x02;
constexpr uint32_t EE_DI = 0x04;
constexpr uint32_t EE_DO = 0x08;
constexpr uint32_t EE_REQ = 0x40;
constexpr uint32_t EE_GNT = 0x80;
constexpr uint32_t EE_SIZE = 0x200;
constexpr uint32_t EECD_REG = 0x10;

extern uint16_t ROMSize;     // 64 or 256 words
extern uint8_t EEPROM_Type;  // 0: 6 address bits, 1: 8 address bits
// 1 when the controller reports an SPI part, which the Microwire code here
// cannot drive; set by GetEEPROMSize.
extern uint8_t EEPROM_Spi;

void ClearBus();
void OutOPCode559(uint8_t pDATA, uint8_t *xCTRL);
void OutOPCode544(uint8_t pDATA, uint32_t *xCTRL);
void OutAddress559(uint8_t pDATA, uint8_t *xCTRL);
void OutAddress544(uint8_t pDATA, uint32_t *xCTRL);
void OutData559(uint16_t oDATA, uint8_t *xCTRL);
void OutData544(uint16_t oDATA, uint32_t *xCTRL);

void GetEEPROMSize();
void WEnable();
void WDisable();
uint16_t InDatab(uint8_t Address);
// 1 and the word in *pData, or 0 when the controller never granted the lines.
[[nodiscard]] uint8_t InDatadw(uint8_t Address, uint16_t *pData);
// The whole part, words 0 to ROMSize - 1, in one sequential read.
void InImageb(uint16_t *pDataBuff);
// As InImageb, inside one EECD grant; 0 when the controller never granted.
[[nodiscard]] uint8_t InImagedw(uint16_t *pDataBuff);
uint8_t WaitUntilOKb(uint8_t *xCTRL);
uint8_t WaitUntilOKdw(uint32_t *xCTRL);

// EECD access handshake. Acquire returns 1 with the granted EECD value in
// *xCTRL, or 0 (request withdrawn, message printed) when no grant came.
[[nodiscard]] uint8_t AcquireEECD(uint32_t *xCTRL);
void ReleaseEECD();

// Image write: 1 when every word was written and read back equal, 0
// otherwise; WriteOutcome and WordsWritten say how it ended.
uint8_t WriteDatab(const uint16_t *pDataBuff);
uint8_t WriteDatadw(const uint16_t *pDataBuff);

// How the last image write ended.
enum : uint8_t {
    kWriteDone,      // every word written and read back equal
    kWriteTimedOut,  // a word's write did not complete (message printed)
    kWriteStopped,   // a stop signal came: the write ended between two words
    kWriteNoGrant,   // the controller never handed over the lines (message printed)
    kVerifyFailed,   // written, but the part reads back different (message printed)
};
extern uint8_t WriteOutcome;
// Words 0 to WordsWritten - 1 were written and their write cycle completed.
extern uint16_t WordsWritten;

// The signal that asked the run to stop (0: none). Set by the run's signal
// handlers; the image write finishes the word in progress and its wait, then
// leaves the part write-disabled and the lines given back before it stops.
extern volatile sig_atomic_t StopSignal;

// Compares the ROMSize words read back with those written; 1 when equal,
// otherwise prints how they differ on stderr and returns 0.
uint8_t VerifyImage(const uint16_t *pWritten, const uint16_t *pRead);
