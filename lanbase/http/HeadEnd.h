// The read-until condition of a response head: a LF followed, after any CRs,
// by another LF. Past the cap the match ends with overflow set, so a peer
// cannot make the buffer grow without bound.
#pragma once

#include <cstddef>
#include <utility>

#include <boost/asio/read_until.hpp>

#include "HttpHeadGrammar.h"

namespace QRN8 {
namespace http {
namespace detail {

class HeadEnd {
public:
    HeadEnd(std::size_t cap, bool& overflow) : cap_(cap), overflow_(&overflow) {}

    template <class Iterator> std::pair<Iterator, bool> operator()(Iterator begin, Iterator end) const {
        std::pair<Iterator, bool> found = Utility::findHeaderBlockEnd(begin, end);
        if (!found.second && static_cast<std::size_t>(end - begin) > cap_) {
            *overflow_ = true;
            return std::make_pair(end, true);
        }
        return found;
    }

private:
    std::size_t cap_;
    bool* overflow_;
};

} // namespace detail
} // namespace http
} // namespace QRN8

namespace boost {
namespace asio {
template <> struct is_match_condition<QRN8::http::detail::HeadEnd> : public boost::true_type {};
} // namespace asio
} // namespace boost
