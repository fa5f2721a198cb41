#include <cstdio>

int main()
{
    std::puts("lineserver: the window is not built yet.");
    return 0;
}
