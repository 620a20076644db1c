#include "Host.h"

int main() {
    return HostMain();
}
