enable foo;
requires bar;
let x = 1;
const y = ;
fn f(a) { let z = a & b | c; var<private w : i32; f(a < b, c > d); }
struct S { a : 1, b : i32 }
@locaton(0) fn g() -> { }
x = 1;
}
