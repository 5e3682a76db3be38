// The frontend on the stand-in game, as a program for the window tests.
#include "frontend/fe_adapter.h"
#include "tests/frontend/support/fake_adapter.h"

int main(int argc, char **argv)
{
    fe_adapter a = fake_marks_adapter();
    return fe_run_single(&a, argc, argv);
}
