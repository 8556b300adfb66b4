// LiteralExpression has no out-of-line members; its header is checked to stand on its own here.

#include "kest/lang/wgsl/ast/literal_expression.h"
