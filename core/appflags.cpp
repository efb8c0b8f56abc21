/*
 * Defines the program-wide option word, which starts with no option set.
 */
#include "core/appflags.h"

uint32_t AppFlags = 0;
