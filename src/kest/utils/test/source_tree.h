// The source tree as the tests that read it find it: the folder named by VORN_SOURCE_DIR when that
// is set, else the tree the test program was built from, so that a test program run by hand reads
// the same files as under CTest.

#ifndef SRC_KEST_UTILS_TEST_SOURCE_TREE_H_
#define SRC_KEST_UTILS_TEST_SOURCE_TREE_H_

#include <cstdlib>

// VORN_SOURCE_TREE, the folder the build was configured from, written by the build.
#include "kest/utils/test/source_tree_autogen.h"

namespace kest::test {

/// The root of the source tree; never null.
inline const char* SourceTree() {
    const char* root = std::getenv("VORN_SOURCE_DIR");
    if (root != nullptr && root[0] != '\0') {
        return root;
    }
    return VORN_SOURCE_TREE;
}

}  // namespace kest::test

#endif  // SRC_KEST_UTILS_TEST_SOURCE_TREE_H_
