/*
 * Compiles the array's members here, once for each element type listed.
 */
#include "core/tarray.h"

template class TArray<char*>;
template class TArray<const char*>;
template class TArray<int>;
template class TArray<long>;
template class TArray<unsigned int>;
template class TArray<unsigned long>;
template class TArray<char>;
