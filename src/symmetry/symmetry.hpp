// Point groups, their operations found from the geometry, the character
// tables of every group an archive entry can name, and the symmetry species
// of each normal mode.
//
// Units: coordinates in Angstrom, masses in u. Atoms are numbered 0..N-1;
// Cartesian component 3*a + t is direction t (0 = x, 1 = y, 2 = z) of atom a.
// Modes are mass-weighted unit vectors, column-major with leading dimension
// 3N (component j of mode k at k*3N + j). The Hessian is the full symmetric
// matrix, column-major with leading dimension 3N, in any units (only its
// relative asymmetry under the group is used).
//
// Group names are spelt as the archive's PG= field after normalisation:
// upper case, no blanks, no leading zeros ("C2V", "D2H", "CS", "CI", "C1",
// "S4", "TD", "OH", "IH", "C*V", "D*H").
#pragma once

#include <array>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace vibmol::symmetry {

// Per-atom data of one pass (atom a at index a of every span).
struct AtomView {
  std::span<const int> atomicNumber;
  std::span<const double> mass;  // u
  std::span<const double> x, y, z;  // Angstrom
  int count() const { return static_cast<int>(atomicNumber.size()); }
};

// One operation of the group: a 3x3 orthogonal matrix (row-major, acting on
// positions relative to the centre of mass, in the frame of the atoms) and
// the atom it carries each atom onto.
struct Operation {
  std::array<double, 9> r{};
  std::vector<int> perm;  // atom a goes to perm[a]
};

// The group of a pass and its operations, with the standard axes its labels
// depend on.
struct GroupOperations {
  std::string group;       // normalised name ("C2V", "C*V"); empty when unknown
  std::string tableGroup;  // group whose table labels the modes ("C2V" for "C*V", "D2H" for "D*H")
  bool found = false;      // operations found (false: every mode is labelled "?")
  double tolerance = 0.0;  // Angstrom at which they were found (0: no search needed)
  std::string reason;      // why they were not found
  std::array<double, 3> centre{};  // centre of mass, Angstrom
  // Standard axes as rows: axes[0..2] = x, axes[3..5] = y, axes[6..8] = z,
  // unit vectors in the frame of the atoms.
  std::array<double, 9> axes{1, 0, 0, 0, 1, 0, 0, 0, 1};
  std::vector<Operation> operations;  // closed under products, identity first
};

// One species of the labelling group.
struct Species {
  std::string name;        // as the log spells it: "A1", "B3U", "A'", "A\"", "SG", "PIU"
  int dimension = 1;       // 1, 2 (also for a complex-conjugate pair taken as one real E), 3, 4, 5
  bool irActive = false;   // occurs in the representation of x, y, z
  bool ramanActive = false;  // occurs in their symmetric square
  int vibrationalCount = 0;  // times it occurs in the vibrational representation
};

struct ModeSpecies {
  std::string species;  // a species name, "?" (operations not found) or "?A" (Hessian not symmetric)
  double weight = 0.0;  // the largest weight; 0 for "?" and "?A"
  int irActive = -1;    // 1 or 0; -1 when the species is unknown
  int ramanActive = -1;
};

// Everything the files and the JSON need of one pass.
struct PassSymmetry {
  std::string pointGroup;  // the pass's group, normalised ("C2V", "CS", "C*V")
  double tolerance = 0.0;  // Angstrom (0: no search needed)
  bool found = false;
  bool hessianSymmetric = true;
  double hessianAsymmetry = 0.0;  // max over R of |G(R) F G(R)^T - F| / |F| (Frobenius)
  std::string note;        // why the modes carry "?" or "?A"; empty otherwise
  std::vector<Species> species;  // the labelling species, in table order
  std::vector<ModeSpecies> modes;
};

// Geometry tolerances tried in turn when looking for the operations, Angstrom.
inline constexpr std::array<double, 4> kTolerances{1e-4, 1e-3, 1e-2, 3e-2};
// Relative asymmetry of the Hessian above which every mode is "?A".
inline constexpr double kHessianTolerance = 1e-2;

// The group of a PG= field: the text before '[' (or the whole text), blanks
// dropped, upper case, leading zeros of the number dropped ("C02V [C2(O1)]"
// -> "C2V", "C01" -> "C1", "D*H" as it is). Empty when the text names no
// group this library knows.
std::string normalizePointGroup(std::string_view field);

// Order of a named group (0 for an unknown name; C*V 4 and D*H 8, the orders
// of the finite groups that label them).
int groupOrder(std::string_view group);

// Rotational symmetry number of a named group: Cn, Cnv, Cnh -> n; Dn, Dnd,
// Dnh -> 2n; S2n -> n; T, Td, Th 12; O, Oh 24; I, Ih 60; C*V 1; D*H 2;
// C1, CS, CI 1. 0 for an unknown name.
int symmetryNumberOfGroup(std::string_view group);

// Number of proper rotations (identity included) that carry every atom onto
// an atom of the same element and mass within 1e-3 Angstrom; for a linear
// molecule 2 when the inversion does so, else 1.
int rotationalSymmetryNumber(const AtomView& atoms);

// The parent pass: the group named by `pgField` (the PG= text, as it
// stands; empty when the entry has none) and its operations about the centre
// of mass. Without a readable name, the group of the operations found at
// 1e-3 Angstrom.
GroupOperations findGroupOperations(const AtomView& atoms, std::string_view pgField);

// An isotopomer pass: the operations of the parent that also carry every atom
// onto one of the same mass, named by the usual flowchart, with their own
// standard axes. `atoms` are the parent's atoms with the pass's masses.
GroupOperations isotopomerOperations(const GroupOperations& parent, const AtomView& atoms);

// Species of each of `modeCount` modes (mass-weighted unit vectors, layout
// above); `hessian` (3N x 3N, ld 3N) is only checked for the group's
// symmetry. Allocates once per call.
PassSymmetry labelModes(const GroupOperations& group, const AtomView& atoms, int modeCount,
                        std::span<const double> modes, std::span<const double> hessian);

// Name of the group of a closed set of operations by the usual flowchart
// (linear sets excluded).
std::string nameOfOperations(std::span<const Operation> operations);

}  // namespace vibmol::symmetry
