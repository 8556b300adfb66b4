// The adapter information program: prints the toggles and every adapter, and always succeeds.
#include <iostream>

#include "tools/adapter_info/adapter_info.h"

int main() {
    tools::adapter_info::PrintAdapterInfo(std::cout);
    return 0;
}
