#pragma once
// The input rows of the three games (one list, a key prefix per version):
// the player 1 and 2 sticks and buttons, coins, starts, the service coin and
// the test button and switch, with their default keys and controller
// bindings.  The frontend's stand-in game for tests uses the same rows.
#include "frontend/fe_adapter.h"

#define GAME_INPUTS(P)                                                                                  \
    {P "p1_up", "P1 Up", 1, 0x1, 82, -1, 11, 0}, {P "p1_down", "P1 Down", 1, 0x2, 81, -1, 12, 0},         \
        {P "p1_left", "P1 Left", 1, 0x4, 80, -1, 13, 0}, {P "p1_right", "P1 Right", 1, 0x8, 79, -1, 14, 0},  \
        {P "p1_b1", "P1 Button A", 1, 0x10, 29, -1, 0, 0}, {P "p1_b2", "P1 Button B", 1, 0x20, 27, -1, 1, 0}, \
        {P "p1_b3", "P1 Button C", 1, 0x40, 6, -1, 2, 0}, {P "p1_b4", "P1 Button D", 1, 0x80, 25, -1, 3, 0},   \
        {P "p1_start", "P1 Start", 1, 0x40000, 40, 30, 6, 0}, {P "p2_up", "P2 Up", 2, 0x100, 12, -1, 11, 0},  \
        {P "p2_down", "P2 Down", 2, 0x200, 14, -1, 12, 0}, {P "p2_left", "P2 Left", 2, 0x400, 13, -1, 13, 0},  \
        {P "p2_right", "P2 Right", 2, 0x800, 15, -1, 14, 0}, {P "p2_b1", "P2 Button A", 2, 0x1000, 9, -1, 0, 0}, \
        {P "p2_b2", "P2 Button B", 2, 0x2000, 10, -1, 1, 0}, {P "p2_b3", "P2 Button C", 2, 0x4000, 11, -1, 2, 0}, \
        {P "p2_b4", "P2 Button D", 2, 0x8000, 23, -1, 3, 0}, {P "p2_start", "P2 Start", 2, 0x80000, 31, -1, 6, 0}, \
        {P "coin1", "Coin 1", 1, 0x10000, 34, -1, 4, 5}, {P "coin2", "Coin 2", 2, 0x20000, 35, -1, 4, 5},    \
        {P "service1", "Service Coin", 0, 0x100000, 38, -1, -1, 5},                                        \
        {P "service2", "Test Button (JAMMA)", 0, 0x200000, 58, -1, -1, 0},                                 \
        {P "test", "Test Switch (S3)", 0, 0x400000, 59, -1, -1, 0}
