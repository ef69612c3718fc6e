// Nothing thrown inside libmonobmp (a buffer that cannot be allocated) may leave it: a function
// whose body can throw hands the body to ReturnOnThrow with the result it gives on failure.
#ifndef ORVEL_IMAGECONV_C_BOUNDARY_H
#define ORVEL_IMAGECONV_C_BOUNDARY_H

// body(), or failure when anything is thrown from it.
template <typename Result, typename Body>
Result ReturnOnThrow(Result failure, Body&& body) noexcept {
    try {
        return body();
    } catch (...) {
        return failure;
    }
}

#endif
