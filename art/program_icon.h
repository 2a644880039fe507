#pragma once
// The resource number of the program icon both programs carry.
#define IDI_PROGRAM 1
