// The compiled parts of Asio, Beast and Boost.URL, built once here rather than in every file
// that uses them (see the library's compile definitions).
#include <boost/asio/impl/src.hpp>
#include <boost/asio/ssl/impl/src.hpp>
#include <boost/beast/src.hpp>
#include <boost/url/src.hpp>
