// ast::Attribute: the base of the WGSL attributes and the compiler's internal ones.

#ifndef SRC_KEST_LANG_WGSL_AST_ATTRIBUTE_H_
#define SRC_KEST_LANG_WGSL_AST_ATTRIBUTE_H_

#include <string>

#include "kest/lang/wgsl/ast/node.h"

namespace kest::ast {

/// The base of every attribute: the `@name(...)` annotations of WGSL and the compiler's own.
class Attribute : public Castable<Attribute, Node> {
  public:
    KEST_CLASS_RECORD(kest::ast::Attribute);

    ~Attribute() override;

    const Attribute* Clone(CloneContext& ctx) const override = 0;

    /// The text that follows the `@` in WGSL.
    virtual std::string Name() const = 0;

  protected:
    Attribute(NodeGeneration pid, NodeID nid, PackedRange range);
    /// For classes whose constructors take the generation itself (see Node).
    Attribute(GenerationID pid, NodeID nid, const Source& src);
};

}  // namespace kest::ast

#endif  // SRC_KEST_LANG_WGSL_AST_ATTRIBUTE_H_
