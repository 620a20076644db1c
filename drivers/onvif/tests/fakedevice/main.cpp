// Runs the fake device for a command-line peer: onvif_fakedevice_run <world.json> [address]
// Prints the device service URL, then serves until its standard input closes; the request log goes to
// standard error at the end.
#include "onvif/tests/fakedevice/FakeDevice.h"

#include <iostream>
#include <string>

int main(int argc, char** argv) {
    if (argc < 2 || argc > 3) {
        std::cerr << "usage: " << argv[0] << " <world.json> [address]\n";
        return 2;
    }
    try {
        OnvifFake::FakeDevice device(OnvifFake::World::fromJsonFile(argv[1]), argc == 3 ? argv[2] : "127.0.0.1");
        std::cout << device.deviceServiceUrl() << std::endl;
        std::string line;
        while (std::getline(std::cin, line)) {
        }
        for (const auto& r : device.requests())
            std::cerr << r.operation << ' ' << r.action << ' ' << r.authentication << ' ' << r.status << '\n';
    } catch (const std::exception& e) {
        std::cerr << e.what() << "\n";
        return 1;
    }
    return 0;
}
