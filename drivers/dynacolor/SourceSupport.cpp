#include "dynacolor/SourceSupport.h"

#include <future>
#include <memory>
#include <stdexcept>

#include <boost/asio/post.hpp>

#include "Utility.h"

namespace Dynacolor {

void drainGlobalService() {
    try {
        // None alive: nothing is queued.
        QRN8::Utility::GlobalService::get();
    } catch (const std::runtime_error&) {
        return;
    }
    boost::shared_ptr<QRN8::Utility::GlobalService> service = QRN8::Utility::GlobalService::instance();
    try {
        boost::asio::io_context& context = QRN8::Utility::GlobalService::get();
        if (context.get_executor().running_in_this_thread())
            return;
        auto drained = std::make_shared<std::promise<void>>();
        std::future<void> done = drained->get_future();
        boost::asio::post(context, [drained] { drained->set_value(); });
        done.wait_for(std::chrono::seconds(5));
    } catch (const std::runtime_error&) {
    }
}

} // namespace Dynacolor
