/*
 * Supplies the activity tests' entry point through the shared Qt macro.
 */
#include "common/QtMain.h"

VOR_QT_TEST_MAIN()
