#include "adapter/places.h"

AdapterPlace AdapterPlaces[kMaxAdapters] = {};

bool AdapterUnusable(long index)
{
    return index >= 0 && index < kMaxAdapters && Adapter[index][0] == 0 && AdapterPlaces[index].unusable;
}

bool AnyAdapterUsable()
{
    for (const auto &entry : Adapter)
        if (entry[0] != 0) return true;
    return false;
}
