// An environment variable set (or removed) for the life of the object, and
// put back as it was when the object goes.
#pragma once

#include <cstdlib>
#include <optional>
#include <string>
#include <utility>

namespace OrlanTest {

class ScopedEnvironment {
public:
    // Sets the variable to value (an empty text included), or removes it for std::nullopt.
    ScopedEnvironment(std::string name, const std::optional<std::string>& value) : name_(std::move(name)) {
        if (const char* previous = std::getenv(name_.c_str()))
            previous_ = previous;
        if (value)
            ::setenv(name_.c_str(), value->c_str(), 1);
        else
            ::unsetenv(name_.c_str());
    }
    ~ScopedEnvironment() {
        if (previous_)
            ::setenv(name_.c_str(), previous_->c_str(), 1);
        else
            ::unsetenv(name_.c_str());
    }
    ScopedEnvironment(const ScopedEnvironment&) = delete;
    ScopedEnvironment& operator=(const ScopedEnvironment&) = delete;

private:
    std::string name_;
    std::optional<std::string> previous_;
};

} // namespace OrlanTest
