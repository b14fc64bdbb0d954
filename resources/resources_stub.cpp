/*
 * Answers every bitmap, cursor and icon lookup with an empty result.
 */
#include "platform/resources.h"
ResourceData FindBitmapResource(int) { return {}; }
CursorResource FindCursorResource(int) { return {}; }
ResourceData FindIconResource(int, int) { return {}; }
