// A filter chain fixed at compile time: the stages are the chain's bases, in
// order, and its users drive them themselves (process one stage, hand the
// output to the next, consume), which keeps each step of a hot path visible.
#pragma once

#include <cstddef>
#include <tuple>
#include <type_traits>

namespace QRN8 {
namespace Utility {

template <class... Stages> class StreamFilter : public Stages... {
public:
    static constexpr std::size_t size = sizeof...(Stages);

    // The stage of that type; a type listed twice does not compile.
    template <class Stage> Stage& stage() { return static_cast<Stage&>(*this); }
    template <class Stage> const Stage& stage() const { return static_cast<const Stage&>(*this); }

    // The stage at that position.
    template <std::size_t I> std::tuple_element_t<I, std::tuple<Stages...>>& stage() {
        return static_cast<std::tuple_element_t<I, std::tuple<Stages...>>&>(*this);
    }
};

} // namespace Utility
} // namespace QRN8
