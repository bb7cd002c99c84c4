// Placeholder until the EEP reader lands; replaced by the real files.
#include "image/image.h"
uint8_t ReadImage(const char *, uint16_t *) { return 0; }
uint16_t CheckSum(const uint16_t *) { return 0; }
