#include "Md5.h"

#include <cstdio>
#include <cstring>
#include <fstream>
#include <istream>
#include <new>
#include <stdexcept>

#include <boost/filesystem/path.hpp>
#include <openssl/evp.h>

namespace QRN8 {
namespace Utility {

namespace {

EVP_MD_CTX* newContext() {
    EVP_MD_CTX* context = EVP_MD_CTX_new();
    if (context == nullptr)
        throw std::bad_alloc();
    return context;
}

} // namespace

struct md5::State {
    EVP_MD_CTX* context = newContext();
    State() = default;
    State(const State&) = delete;
    State& operator=(const State&) = delete;
    ~State() { EVP_MD_CTX_free(context); }
};

md5::digest_type::digest_type() {
    std::memset(bytes_, 0, sizeof bytes_);
}

md5::digest_type::digest_type(const unsigned char (&bytes)[16]) {
    std::memcpy(bytes_, bytes, sizeof bytes_);
}

md5::digest_type::digest_type(const char (&text)[33]) {
    reset(text);
}

md5::digest_type::digest_type(const digest_type& other) {
    std::memcpy(bytes_, other.bytes_, sizeof bytes_);
}

md5::digest_type& md5::digest_type::operator=(const digest_type& other) {
    if (this != &other) {
        std::memcpy(bytes_, other.bytes_, sizeof bytes_);
        hexText_.reset();
    }
    return *this;
}

md5::digest_type::~digest_type() {
    std::memset(bytes_, 0, sizeof bytes_);
}

void md5::digest_type::reset() {
    std::memset(bytes_, 0, sizeof bytes_);
    hexText_.reset();
}

void md5::digest_type::reset(const unsigned char (&bytes)[16]) {
    std::memcpy(bytes_, bytes, sizeof bytes_);
    hexText_.reset();
}

void md5::digest_type::reset(const char (&text)[33]) {
    hexText_.reset();
    for (int i = 0; i < 16; ++i) {
        unsigned int byte = 0;
        char pair[3] = {text[2 * i], text[2 * i + 1], 0};
        // A pair that is not hexadecimal reads as zero.
        if (std::sscanf(pair, "%02x", &byte) != 1)
            byte = 0;
        bytes_[i] = static_cast<unsigned char>(byte);
    }
}

const char (&md5::digest_type::hex_str_value() const)[33] {
    if (!hexText_) {
        std::unique_ptr<char[]> text(new char[33]);
        for (int i = 0; i < 16; ++i)
            std::snprintf(&text[2 * i], 3, "%02x", bytes_[i]);
        text[32] = 0;
        hexText_ = std::move(text);
    }
    return *reinterpret_cast<const char(*)[33]>(hexText_.get());
}

md5::md5() {
    init();
}

md5::md5(const char* text) {
    init();
    update(text);
}

md5::md5(const void* data, unsigned int length) {
    init();
    update(data, length);
}

md5::md5(std::istream& stream) {
    init();
    update(stream);
}

md5::md5(std::istream& stream, unsigned int length) {
    init();
}

md5::md5(const boost::filesystem::path& file) {
    init();
    std::ifstream in(file.string().c_str(), std::ios::in | std::ios::binary);
    if (in.is_open())
        update(in);
}

md5::md5(const md5& other) : result_(other.result_), pending_(other.pending_) {
    state_.reset(new State);
    if (EVP_MD_CTX_copy_ex(state_->context, other.state_->context) != 1)
        throw std::runtime_error("md5: copying the digest state failed");
}

md5& md5::operator=(const md5& other) {
    if (this != &other) {
        std::unique_ptr<State> copy(new State);
        if (EVP_MD_CTX_copy_ex(copy->context, other.state_->context) != 1)
            throw std::runtime_error("md5: copying the digest state failed");
        state_ = std::move(copy);
        result_ = other.result_;
        pending_ = other.pending_;
    }
    return *this;
}

md5::~md5() = default;

void md5::init() {
    if (!state_)
        state_.reset(new State);
    if (EVP_DigestInit_ex(state_->context, EVP_md5(), nullptr) != 1)
        throw std::runtime_error("md5: the digest is not available");
    result_.reset();
    pending_ = true;
}

void md5::update(const void* data, unsigned int length) {
    if (length == 0)
        return;
    EVP_DigestUpdate(state_->context, data, length);
    pending_ = true;
}

void md5::update(const char* text) {
    update(text, static_cast<unsigned int>(std::strlen(text)));
}

void md5::update(std::istream& stream) {
    char block[1024];
    while (!stream.fail() && !stream.bad()) {
        stream.read(block, sizeof block);
        update(block, static_cast<unsigned int>(stream.gcount()));
    }
}

void md5::update(std::istream& stream, unsigned int length) {}

const md5::digest_type& md5::digest() {
    if (pending_) {
        State finished;
        unsigned char bytes[EVP_MAX_MD_SIZE];
        unsigned int size = 0;
        if (EVP_MD_CTX_copy_ex(finished.context, state_->context) != 1 ||
            EVP_DigestFinal_ex(finished.context, bytes, &size) != 1 || size != 16)
            throw std::runtime_error("md5: finishing the digest failed");
        unsigned char digestBytes[16];
        std::memcpy(digestBytes, bytes, 16);
        result_.reset(digestBytes);
        pending_ = false;
    }
    return result_;
}

} // namespace Utility
} // namespace QRN8
