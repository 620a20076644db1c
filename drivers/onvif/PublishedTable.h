// A device's profile table: readers take the whole current table, a rebuild replaces it at once.
#pragma once

#include <memory>
#include <mutex>
#include <utility>

namespace OnvifUtil {

template <class Table> class PublishedTable {
public:
    PublishedTable() : current_(std::make_shared<const Table>()) {}

    std::shared_ptr<const Table> current() const {
        std::lock_guard<std::mutex> lock(mutex_);
        return current_;
    }

    // Runs the build that fills table and publishes what it gathered, also when the build throws.
    template <class Build> void rebuild(Table& table, Build&& build) {
        try {
            build();
        } catch (...) {
            publish(std::move(table));
            throw;
        }
        publish(std::move(table));
    }

private:
    void publish(Table table) {
        auto published = std::make_shared<const Table>(std::move(table));
        std::lock_guard<std::mutex> lock(mutex_);
        current_ = std::move(published);
    }

    mutable std::mutex mutex_;
    std::shared_ptr<const Table> current_;
};

} // namespace OnvifUtil
