// The frontend on the stand-in game, as a program for the window tests.
#include "frontend/fe_adapter.h"
#include "tests/frontend/app/fake_game.h"

int main(int argc, char **argv)
{
    fe_adapter a = fake_game_adapter();
    return fe_run_single(&a, argc, argv);
}
