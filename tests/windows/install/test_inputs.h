/* Resource ids of the test binary's own inputs (shared by C++ and the resource compiler). */
#pragma once
#define TEST_RES_LAUNCHER_INPUT 901  /* the launcher executable exactly as the build compressed it */
#define TEST_RES_SAMPLE_LAUNCHER 902 /* the sample launcher, which records how it was started */
