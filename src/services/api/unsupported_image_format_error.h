#pragma once

#include <stdexcept>

// A picture the upload cannot carry: its bytes match none of the accepted
// formats, or they cannot be decoded. The text is shown to the user as it is.
class UnsupportedImageFormatError : public std::runtime_error {
public:
    UnsupportedImageFormatError() : std::runtime_error("图片格式暂不支持，请换用 JPG/PNG/WEBP") {}
};
