// Every builder of the print data library reports failure as -1, and nothing thrown inside one
// (an allocation failing in the standard library or in the QR encoder) may leave it through
// the C interface: each exported builder hands its body to GuardedBuild.
#ifndef ORVEL_PRINTDATA_C_BOUNDARY_H
#define ORVEL_PRINTDATA_C_BOUNDARY_H

constexpr int kBuildFailed = -1;

// Returns what build returns; kBuildFailed when anything is thrown from it.
template <typename Build>
int GuardedBuild(Build&& build) noexcept {
    try {
        return build();
    } catch (...) {
        return kBuildFailed;
    }
}

#endif
