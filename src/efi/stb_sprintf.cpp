// The formatter behind printf: stb_sprintf, without floating point, which
// this tool never prints.
#define STB_SPRINTF_IMPLEMENTATION
#define STB_SPRINTF_NOFLOAT
#include "stb/stb_sprintf.h"
