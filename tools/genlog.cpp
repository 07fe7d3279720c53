// genlog: writes the example logs in examples/ (run by hand: genlog <folder>).
//
// Each log imitates the layout of a frequency calculation's log: a little
// text, an input-orientation table and a standard-orientation table (the
// same molecule shifted and rotated), then the archive entry wrapped at 70
// columns behind a leading blank. The entry's numbers come from simple
// models, all in the frame of the input-orientation table:
// - Hessian from a valence force field, H = sum_k f_k b_k b_k^T, where b_k is
//   the Cartesian gradient of internal coordinate k (per Angstrom; angles in
//   radians) and f_k is in mdyne/A (stretches) or mdyne*A/rad^2 (bends,
//   torsions); mdyne/A is turned into hartree/bohr^2 by dividing by 15.568941;
// - dipole derivatives from point charges: the polar tensor of atom a is
//   q_a times the unit matrix, so the APT charge of atom a is q_a exactly;
//   the dipole is sum_a q_a r_a (e*bohr);
// - a small gradient g = sum_k phi_k b_k (hartree/bohr), which neither
//   translates nor rotates the molecule.
#include <array>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <iostream>
#include <map>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

constexpr double kPi = 3.14159265358979323846;
constexpr double kMdynePerAu = 15.568941;  // mdyne/A per hartree/bohr^2
constexpr double kBohr = 0.529177;         // A per bohr
constexpr double kDeg = kPi / 180.0;

struct Atom {
  int z;  // atomic number; -1 for a dummy centre (tables only)
  double x, y, w;
  double q;  // point charge (e)
};

enum class Kind { Stretch, Bend, Torsion, LinearX, LinearY };

struct Internal {
  Kind kind;
  int a, b, c, d;  // 0-based atoms
  double f;        // force constant
  double phi;      // gradient weight (hartree per unit of the coordinate)
};

using Vec = std::array<double, 3>;

Vec pos(const std::vector<double>& x, int a) { return {x[3 * a], x[3 * a + 1], x[3 * a + 2]}; }
Vec sub(Vec p, Vec q) { return {p[0] - q[0], p[1] - q[1], p[2] - q[2]}; }
double dot(Vec p, Vec q) { return p[0] * q[0] + p[1] * q[1] + p[2] * q[2]; }
Vec cross(Vec p, Vec q) {
  return {p[1] * q[2] - p[2] * q[1], p[2] * q[0] - p[0] * q[2], p[0] * q[1] - p[1] * q[0]};
}
double norm(Vec p) { return std::sqrt(dot(p, p)); }

// Value of an internal coordinate at Cartesian x (A): A or radians. The
// linear bends are the in-plane tilts of a molecule on the z axis.
double value(const Internal& k, const std::vector<double>& x) {
  switch (k.kind) {
    case Kind::Stretch:
      return norm(sub(pos(x, k.a), pos(x, k.b)));
    case Kind::Bend: {
      Vec u = sub(pos(x, k.a), pos(x, k.b)), v = sub(pos(x, k.c), pos(x, k.b));
      return std::acos(dot(u, v) / (norm(u) * norm(v)));
    }
    case Kind::Torsion: {
      Vec b1 = sub(pos(x, k.b), pos(x, k.a)), b2 = sub(pos(x, k.c), pos(x, k.b)),
          b3 = sub(pos(x, k.d), pos(x, k.c));
      Vec n1 = cross(b1, b2), n2 = cross(b2, b3);
      return std::atan2(norm(b2) * dot(b1, n2), dot(n1, n2));
    }
    case Kind::LinearX:
    case Kind::LinearY: {
      const int t = k.kind == Kind::LinearX ? 0 : 1;
      Vec u = sub(pos(x, k.a), pos(x, k.b)), v = sub(pos(x, k.c), pos(x, k.b));
      return u[t] / norm(u) + v[t] / norm(v);
    }
  }
  return 0.0;
}

// Cartesian gradient of the coordinate by central differences (per A).
std::vector<double> gradientOf(const Internal& k, std::vector<double> x) {
  const double h = 1e-5;
  std::vector<double> b(x.size(), 0.0);
  for (int atom : {k.a, k.b, k.c, k.d}) {
    if (atom < 0) continue;
    for (int t = 0; t < 3; ++t) {
      const std::size_t i = static_cast<std::size_t>(3 * atom + t);
      const double keep = x[i];
      x[i] = keep + h;
      double up = value(k, x);
      x[i] = keep - h;
      double down = value(k, x);
      x[i] = keep;
      double diff = up - down;
      if (k.kind == Kind::Torsion) diff = std::remainder(diff, 2.0 * kPi);
      b[i] = diff / (2.0 * h);
    }
  }
  return b;
}

const char* symbolOf(int z) {
  switch (z) {
    case 1: return "H";
    case 6: return "C";
    case 7: return "N";
    case 8: return "O";
    case 53: return "I";
    default: return "X";
  }
}

// A number as the archive writes it: fixed point, trailing zeros dropped,
// the point always kept ("0.", "-0.1186594123"), no negative zero.
std::string archiveNumber(double v, int decimals) {
  char buf[64];
  std::snprintf(buf, sizeof buf, "%.*f", decimals, v);
  std::string s(buf);
  while (s.back() == '0') s.pop_back();
  if (s == "-0.") s = "0.";
  return s;
}

struct Molecule {
  std::string name;         // file stem
  std::string title;        // archive title field
  std::string pointGroup;   // "PG=..." field text, empty for none
  std::vector<Atom> atoms;  // input frame, dummies included
  std::vector<Internal> coords;
  std::vector<std::string> zmatrix;  // atom fields of a Z-matrix entry (else Cartesian)
  std::string tableHeading = "Input orientation:";
  std::vector<std::vector<Atom>> earlierSteps;  // earlier geometries, printed first
  int imaginary = 0;
};

std::vector<Atom> realAtoms(const std::vector<Atom>& all) {
  std::vector<Atom> out;
  for (const Atom& a : all)
    if (a.z >= 1) out.push_back(a);
  return out;
}

std::string formula(const std::vector<Atom>& atoms) {
  std::map<std::string, int> count;
  for (const Atom& a : atoms) ++count[symbolOf(a.z)];
  std::string out;
  // Carbon first, then hydrogen, then the others alphabetically.
  for (const char* s : {"C", "H"})
    if (count.count(s)) out += s + std::to_string(count[s]);
  for (const auto& [s, n] : count)
    if (s != "C" && s != "H") out += s + std::to_string(n);
  return out;
}

// Standard orientation: the molecule rotated and shifted.
std::vector<Atom> standardFrame(const std::vector<Atom>& atoms, bool linear) {
  const double a = linear ? 0.0 : 30.0 * kDeg, b = linear ? 0.0 : 20.0 * kDeg;
  const Vec shift = linear ? Vec{0.0, 0.0, -0.0534} : Vec{0.31, -0.22, 0.14};
  std::vector<Atom> out;
  for (Atom t : atoms) {
    double x1 = std::cos(a) * t.x - std::sin(a) * t.y, y1 = std::sin(a) * t.x + std::cos(a) * t.y;
    double y2 = std::cos(b) * y1 - std::sin(b) * t.w, z2 = std::sin(b) * y1 + std::cos(b) * t.w;
    t.x = x1 + shift[0];
    t.y = y2 + shift[1];
    t.w = z2 + shift[2];
    out.push_back(t);
  }
  return out;
}

void writeTable(std::ostream& out, const std::string& heading, const std::vector<Atom>& atoms) {
  const std::string dashes = " ---------------------------------------------------------------------";
  std::string h = heading;
  const std::size_t left = (70 - h.size()) / 2;
  out << std::string(left, ' ') << h << std::string(left, ' ') << "\n";
  out << dashes << "\n";
  // Z-matrix tables are written the older way, without the atomic type.
  const bool typed = heading != "Z-Matrix orientation:";
  if (typed) {
    out << " Center     Atomic      Atomic             Coordinates (Angstroms)\n";
    out << " Number     Number       Type             X           Y           Z\n";
  } else {
    out << " Center     Atomic              Coordinates (Angstroms)\n";
    out << " Number     Number             X           Y           Z\n";
  }
  out << dashes << "\n";
  int seq = 0;
  for (const Atom& a : atoms) {
    char row[128];
    if (typed)
      std::snprintf(row, sizeof row, "%7d%11d%12d%16.6f%12.6f%12.6f", ++seq, a.z, 0, a.x, a.y, a.w);
    else
      std::snprintf(row, sizeof row, "%7d%11d%16.6f%12.6f%12.6f", ++seq, a.z, a.x, a.y, a.w);
    out << row << "\n";
  }
  out << dashes << "\n";
}

std::string joinNumbers(const std::vector<double>& v, int decimals) {
  std::string s;
  for (std::size_t k = 0; k < v.size(); ++k) {
    if (k) s += ",";
    s += archiveNumber(v[k], decimals);
  }
  return s;
}

std::string archiveText(const Molecule& m) {
  const std::vector<Atom> atoms = realAtoms(m.atoms);
  const std::size_t n3 = 3 * atoms.size();
  std::vector<double> x;
  for (const Atom& a : atoms) x.insert(x.end(), {a.x, a.y, a.w});

  // Internal coordinates refer to the atoms without dummies.
  std::vector<double> hessian(n3 * n3, 0.0), gradient(n3, 0.0);
  for (const Internal& k : m.coords) {
    const std::vector<double> b = gradientOf(k, x);
    for (std::size_t i = 0; i < n3; ++i) {
      if (b[i] == 0.0) continue;
      gradient[i] += k.phi * b[i] * kBohr;  // per A -> per bohr
      for (std::size_t j = 0; j < n3; ++j) hessian[i * n3 + j] += k.f * b[i] * b[j] / kMdynePerAu;
    }
  }
  std::vector<double> triangle;
  for (std::size_t i = 0; i < n3; ++i)
    for (std::size_t j = 0; j <= i; ++j) triangle.push_back(hessian[i * n3 + j]);

  Vec dipole{0.0, 0.0, 0.0};
  std::vector<double> apt;
  for (const Atom& a : atoms) {
    dipole[0] += a.q * a.x / kBohr;
    dipole[1] += a.q * a.y / kBohr;
    dipole[2] += a.q * a.w / kBohr;
    for (int r = 0; r < 3; ++r)
      for (int c = 0; c < 3; ++c) apt.push_back(r == c ? a.q : 0.0);
  }

  std::string s = "1\\1\\GEN-HOST\\Freq\\RB3LYP\\6-31G(d)\\" + formula(atoms) +
                  "\\genlog\\01-Jan-2024\\0\\\\#P B3LYP/6-31G(d) Freq\\\\" + m.title + "\\\\0,1";
  if (m.zmatrix.empty()) {
    for (const Atom& a : atoms)
      s += std::string("\\") + symbolOf(a.z) + "," + archiveNumber(a.x, 10) + "," +
           archiveNumber(a.y, 10) + "," + archiveNumber(a.w, 10);
  } else {
    for (const std::string& f : m.zmatrix) s += "\\" + f;
  }
  s += "\\\\Version=genlog-1\\State=1-A\\HF=-100.1234567\\RMSD=1.000e-09\\RMSF=2.345e-05";
  s += "\\Dipole=" + joinNumbers({dipole[0], dipole[1], dipole[2]}, 7);
  s += "\\DipoleDeriv=" + joinNumbers(apt, 7);
  s += "\\Polar=8.0488198,0.,6.4042771,0.,0.,4.4921298";
  if (!m.pointGroup.empty()) s += "\\" + m.pointGroup;
  s += "\\NImag=" + std::to_string(m.imaginary);
  s += "\\\\" + joinNumbers(triangle, 8) + "\\\\" + joinNumbers(gradient, 8) + "\\\\\\@";
  return s;
}

void writeLog(const std::string& folder, const Molecule& m) {
  const std::string path = folder + "/" + m.name + ".log";
  std::ofstream out(path, std::ios::binary);
  if (!out) throw std::runtime_error("cannot create " + path);
  const bool linear = m.pointGroup.find('*') != std::string::npos;
  out << " Generated log of " << m.title << " (example input, made by genlog).\n";
  out << " Stoichiometry    " << formula(realAtoms(m.atoms)) << "\n";
  for (const std::vector<Atom>& step : m.earlierSteps) {
    out << " Optimization step.\n";
    writeTable(out, m.tableHeading, step);
    writeTable(out, "Standard orientation:", standardFrame(realAtoms(step), linear));
  }
  out << " Frequency step.\n";
  writeTable(out, m.tableHeading, m.atoms);
  writeTable(out, "Standard orientation:", standardFrame(realAtoms(m.atoms), linear));
  out << " Harmonic frequencies and normal modes are left to the analysis.\n";
  const std::string text = archiveText(m);
  for (std::size_t k = 0; k < text.size(); k += 70) out << " " << text.substr(k, 70) << "\n";
  out << " The archive entry for this job was written.\n";
  out << " Normal termination.\n";
}

// Every bond stretch, every bend at an atom between two bonded neighbours,
// every torsion about a bond between two atoms with further neighbours.
void valenceForceField(Molecule& m, const std::vector<std::pair<int, int>>& bonds,
                       double (*stretch)(int, int), double (*bend)(int, int, int), double torsion) {
  const std::vector<Atom> atoms = realAtoms(m.atoms);
  const int n = static_cast<int>(atoms.size());
  std::vector<std::vector<int>> nb(static_cast<std::size_t>(n));
  int serial = 0;
  auto phi = [&serial]() { return 1e-4 * static_cast<double>((serial++ % 5) - 2); };
  for (auto [a, b] : bonds) {
    nb[static_cast<std::size_t>(a)].push_back(b);
    nb[static_cast<std::size_t>(b)].push_back(a);
    m.coords.push_back({Kind::Stretch, a, b, -1, -1, stretch(atoms[a].z, atoms[b].z), phi()});
  }
  for (int c = 0; c < n; ++c) {
    const std::vector<int>& l = nb[static_cast<std::size_t>(c)];
    for (std::size_t i = 0; i < l.size(); ++i)
      for (std::size_t j = i + 1; j < l.size(); ++j)
        m.coords.push_back({Kind::Bend, l[i], c, l[j], -1,
                            bend(atoms[l[i]].z, atoms[c].z, atoms[l[j]].z), phi()});
  }
  if (torsion == 0.0) return;
  for (auto [b, c] : bonds)
    for (int a : nb[static_cast<std::size_t>(b)])
      for (int d : nb[static_cast<std::size_t>(c)])
        if (a != c && d != b) m.coords.push_back({Kind::Torsion, a, b, c, d, torsion, 0.0});
}

Molecule water(const std::string& name, double r, double angle, double y0) {
  Molecule m;
  m.name = name;
  m.title = "water valence force field";
  m.pointGroup = "PG=C02V [C2(O1),SGV(H2)]";
  const double s = r * std::sin(angle * kDeg / 2), c = r * std::cos(angle * kDeg / 2);
  m.atoms = {{8, 0.0, y0, 0.0, -0.6}, {1, -s, y0 + c, 0.0, 0.3}, {1, s, y0 + c, 0.0, 0.3}};
  m.coords = {{Kind::Stretch, 0, 1, -1, -1, 7.7, 2e-5},
              {Kind::Stretch, 0, 2, -1, -1, 7.7, 2e-5},
              {Kind::Bend, 1, 0, 2, -1, 0.70, -1e-5}};
  return m;
}

// All-anti CnH2n+2: zig-zag carbons in the xy plane, tetrahedral angles,
// hydrogens above and below the plane. Atoms: carbons 1..n along the chain,
// then the hydrogens carbon by carbon (three on each end, two on the others).
Molecule alkane(const std::string& name, int nc, const std::string& title) {
  Molecule m;
  m.name = name;
  m.title = title;
  m.pointGroup = "PG=C02H [SGH(C" + std::to_string(nc) + "H2),X(H" + std::to_string(2 * nc) + ")]";
  const double cc = 1.53, ch = 1.095, tet = std::acos(-1.0 / 3.0);
  const double dx = cc * std::sin(tet / 2), dy = cc * std::cos(tet / 2);
  std::vector<std::pair<int, int>> bonds;
  for (int k = 0; k < nc; ++k) {
    const bool end = k == 0 || k == nc - 1;
    m.atoms.push_back({6, (k - (nc - 1) / 2.0) * dx, (k % 2 ? dy / 2 : -dy / 2), 0.0,
                       end ? -0.3 : -0.2});
    if (k) bonds.push_back({k - 1, k});
  }
  for (int k = 0; k < nc; ++k) {
    const Vec c{m.atoms[k].x, m.atoms[k].y, m.atoms[k].w};
    // Away from the chain, in the plane: the bisector of the two C-C bonds.
    const Vec out{0.0, k % 2 ? 1.0 : -1.0, 0.0};
    auto addH = [&](Vec dir) {
      m.atoms.push_back({1, c[0] + ch * dir[0], c[1] + ch * dir[1], c[2] + ch * dir[2], 0.1});
      bonds.push_back({k, static_cast<int>(m.atoms.size()) - 1});
    };
    const double ca = std::cos(tet / 2), sa = std::sin(tet / 2);
    if (k == 0 || k == nc - 1) {
      // Methyl: the third hydrogen where the chain would go on (anti).
      const double sx = k == 0 ? -1.0 : 1.0;
      addH({sx * dx / cc, -out[1] * dy / cc, 0.0});
    }
    // Out of the plane: the bisector tilted by half the tetrahedral angle.
    addH({0.0, out[1] * ca, sa});
    addH({0.0, out[1] * ca, -sa});
  }
  auto stretch = [](int za, int zb) { return za == 1 || zb == 1 ? 4.7 : 4.4; };
  auto bend = [](int za, int, int zc) {
    if (za == 1 && zc == 1) return 0.52;
    if (za == 1 || zc == 1) return 0.66;
    return 1.05;
  };
  valenceForceField(m, bonds, +stretch, +bend, 0.01);
  return m;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::cerr << "usage: genlog <folder>\n";
    return 1;
  }
  const std::string folder = argv[1];
  try {

  // Water: O-H 0.96 A, H-O-H 104.5 degrees, after one earlier geometry step.
  {
    Molecule m = water("water", 0.96, 104.5, -0.12);
    Molecule first = water("water", 0.99, 106.0, -0.12);
    m.earlierSteps.push_back(first.atoms);
    writeLog(folder, m);
  }

  // HCN on the z axis: linear, so two bend components at C.
  {
    Molecule m;
    m.name = "hcn";
    m.title = "hydrogen cyanide valence force field";
    m.pointGroup = "PG=C*V [C*(H1C1N1)]";
    m.atoms = {{1, 0.0, 0.0, -1.066, 0.25}, {6, 0.0, 0.0, 0.0, -0.05}, {7, 0.0, 0.0, 1.153, -0.2}};
    m.coords = {{Kind::Stretch, 0, 1, -1, -1, 5.8, 3e-5},
                {Kind::Stretch, 1, 2, -1, -1, 18.7, -2e-5},
                {Kind::LinearX, 0, 1, 2, -1, 0.20, 0.0},
                {Kind::LinearY, 0, 1, 2, -1, 0.20, 0.0}};
    writeLog(folder, m);
  }

  // Ammonia, pyramidal, with no point-group field in its entry.
  {
    Molecule m;
    m.name = "nopg";
    m.title = "ammonia without a point group";
    const double r = 1.012, h = r * std::cos(68.0 * kDeg), rho = r * std::sin(68.0 * kDeg);
    m.atoms = {{7, 0.0, 0.0, 0.1, -0.9}};
    for (int k = 0; k < 3; ++k)
      m.atoms.push_back({1, rho * std::cos(2 * kPi * k / 3), rho * std::sin(2 * kPi * k / 3),
                         0.1 - h, 0.3});
    m.coords = {{Kind::Stretch, 0, 1, -1, -1, 6.4, 1e-5}, {Kind::Stretch, 0, 2, -1, -1, 6.4, 1e-5},
                {Kind::Stretch, 0, 3, -1, -1, 6.4, 1e-5}, {Kind::Bend, 1, 0, 2, -1, 0.55, 0.0},
                {Kind::Bend, 2, 0, 3, -1, 0.55, 0.0},      {Kind::Bend, 3, 0, 1, -1, 0.55, 0.0}};
    writeLog(folder, m);
  }

  // Water as a Z-matrix with a dummy centre on the bisector, in the
  // Z-matrix frame: O at the origin, X on +z, the hydrogens in the xz plane.
  {
    Molecule m;
    m.name = "zmat";
    m.title = "water from a Z-matrix";
    m.pointGroup = "PG=C02V [C2(O1),SGV(H2)]";
    m.tableHeading = "Z-Matrix orientation:";
    const double r = 0.97, half = 52.0 * kDeg;
    m.atoms = {{8, 0.0, 0.0, 0.0, -0.64},
               {-1, 0.0, 0.0, 1.0, 0.0},
               {1, r * std::sin(half), 0.0, r * std::cos(half), 0.32},
               {1, -r * std::sin(half), 0.0, r * std::cos(half), 0.32}};
    m.zmatrix = {"O", "X,1,1.", "H,1,0.97,2,52.", "H,1,0.97,2,52.,3,180.,0"};
    m.coords = {{Kind::Stretch, 0, 1, -1, -1, 7.6, 1e-5},
                {Kind::Stretch, 0, 2, -1, -1, 7.6, 1e-5},
                {Kind::Bend, 1, 0, 2, -1, 0.72, 2e-5}};
    writeLog(folder, m);
  }

  // Hydrogen peroxide at its trans-planar torsion barrier: a complete,
  // non-redundant set with a negative torsion constant gives exactly one
  // negative eigenvalue beyond the translations and rotations.
  {
    Molecule m;
    m.name = "saddle";
    m.title = "trans-planar hydrogen peroxide barrier";
    m.pointGroup = "PG=C02H [SGH(H2O2)]";
    m.imaginary = 1;
    const double oo = 1.45, oh = 0.97, a = 100.0 * kDeg;
    const double dx = oh * std::sin(a), dy = -oh * std::cos(a);
    m.atoms = {{8, 0.0, oo / 2, 0.0, -0.35},
               {8, 0.0, -oo / 2, 0.0, -0.35},
               {1, dx, oo / 2 + dy, 0.0, 0.35},
               {1, -dx, -oo / 2 - dy, 0.0, 0.35}};
    m.coords = {{Kind::Stretch, 0, 1, -1, -1, 4.0, 1e-5},  {Kind::Stretch, 0, 2, -1, -1, 7.5, -1e-5},
                {Kind::Stretch, 1, 3, -1, -1, 7.5, -1e-5}, {Kind::Bend, 2, 0, 1, -1, 0.80, 0.0},
                {Kind::Bend, 0, 1, 3, -1, 0.80, 0.0},      {Kind::Torsion, 2, 0, 1, 3, -0.015, 0.0}};
    writeLog(folder, m);
  }

  // All-anti C32H66 (98 atoms): the benchmarks.
  writeLog(folder, alkane("chain", 32, "all-anti dotriacontane"));
  // All-anti C43H88 (131 atoms) and C100H202 (302 atoms): more than 100 atoms.
  writeLog(folder, alkane("chain131", 43, "all-anti tritetracontane"));
  writeLog(folder, alkane("chain302", 100, "all-anti hectane"));

  // Iodomethane: C3v, C-I on the z axis.
  {
    Molecule m;
    m.name = "ch3i";
    m.title = "iodomethane valence force field";
    m.pointGroup = "PG=C03V [C3(C1I1),3SGV(H1)]";
    const double ci = 2.14, ch = 1.085, hci = 107.5 * kDeg;
    m.atoms = {{6, 0.0, 0.0, 0.0, -0.1}, {53, 0.0, 0.0, ci, -0.2}};
    for (int k = 0; k < 3; ++k) {
      const double phi = 2 * kPi * k / 3;
      m.atoms.push_back({1, ch * std::sin(hci) * std::cos(phi), ch * std::sin(hci) * std::sin(phi),
                         ch * std::cos(hci), 0.1});
    }
    auto stretch = [](int za, int zb) { return za == 53 || zb == 53 ? 2.3 : 4.9; };
    auto bend = [](int za, int, int zc) { return za == 53 || zc == 53 ? 0.60 : 0.53; };
    valenceForceField(m, {{0, 1}, {0, 2}, {0, 3}, {0, 4}}, +stretch, +bend, 0.0);
    writeLog(folder, m);
  }
  } catch (const std::exception& e) {
    std::cerr << "genlog: " << e.what() << "\n";
    return 1;
  }
  return 0;
}
