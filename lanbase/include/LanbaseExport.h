// Symbols of Lanbase that other modules link against. The library is built with
// hidden visibility, so everything public is marked explicitly.
#pragma once

#define LANBASE_API __attribute__((visibility("default")))
