// HostObjects: the objects of the layers above the interpreter that their own
// statement handlers reach through the Machine. The interpreter only carries
// the pointers; it never looks inside.
#ifndef KR_INTERP_HOST_OBJECTS_H_
#define KR_INTERP_HOST_OBJECTS_H_

namespace kr::ui {
class Console;
}
namespace kr::print {
class Output;
}

namespace kr::interp {

struct HostObjects {
  ui::Console* console = nullptr;   // the current output window's console
  print::Output* output = nullptr;  // where streamed output is routed
};

}  // namespace kr::interp

#endif  // KR_INTERP_HOST_OBJECTS_H_
