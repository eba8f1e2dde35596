// The id under which the tests' resources carry the setup layout of the
// main dialog, beside the update layout as IDD_MAIN (tests/res/dialogs_test.rc).
#ifndef TESTS_RES_DIALOGS_TEST_H
#define TESTS_RES_DIALOGS_TEST_H

#define IDD_SETUP_LAYOUT_TEST 9105

#endif
