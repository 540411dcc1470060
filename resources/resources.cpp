// The pictures are compiled in through the resource system; this unit only anchors the library.
namespace didezo_resources_anchor {
int anchor = 0;
}
