// Precompiled for the test executables when precompiled headers are on:
// GoogleTest and GoogleMock dominate a small test file's build time.
#pragma once

#include <chrono>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>
