#include <cstdio>

int main() {
    std::fputs("velmora: nothing to do yet\r\n", stdout);
    return 0;
}
