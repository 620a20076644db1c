// The uploader program: see Uploader.h and README.md.
#include <iostream>
#include <iterator>
#include <string>

#include "Uploader.h"

int main(int argc, char** argv) {
    try {
        Uploader::Options options = Uploader::parseCommandLine(argc, argv);
        const std::string document{std::istreambuf_iterator<char>(std::cin), std::istreambuf_iterator<char>()};
        Uploader::readSecrets(document, options);
        Uploader::upload(options);
        return Uploader::EXIT_DONE;
    } catch (const Uploader::Failure& failure) {
        std::cerr << "loader: " << failure.text << std::endl;
        return failure.code;
    } catch (const std::exception& error) {
        std::cerr << "loader: " << error.what() << std::endl;
        return Uploader::EXIT_TRANSFER_FAILED;
    }
}
