#include "AsyncComplexOperation.h"

namespace QRN8 {
namespace http {
namespace detail {

const char* change_step_category_impl::name() const noexcept {
    return "Lanbase.http.changestep";
}

std::string change_step_category_impl::message(int) const {
    return "Internal error: invalid step specified";
}

const boost::system::error_category& change_step_category() {
    static const change_step_category_impl category;
    return category;
}

} // namespace detail
} // namespace http
} // namespace QRN8
