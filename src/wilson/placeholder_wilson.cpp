// placeholder so that the library has a source until its code lands
namespace vibmol { [[maybe_unused]] static int placeholder_wilson; }
