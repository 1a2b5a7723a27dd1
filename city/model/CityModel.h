#pragma once

#include <QList>
#include <QPolygonF>
#include <QRectF>
#include <QString>

#include <cstdint>
#include <vector>

namespace taxi::city {

// Geographic position in decimal degrees.
struct LatLon {
    double lat = 0;
    double lon = 0;
};

// Position in metres east (x) and north (y) of the city centre.
struct Vec {
    double x = 0;
    double y = 0;
};

// Road classes, fastest first. Speeds in km/h: ring 60, boulevard 50, street 30, alley 15.
enum class RoadClass : std::uint8_t { Ring, Boulevard, Street, Alley };
[[nodiscard]] double SpeedKmh(RoadClass cls);
[[nodiscard]] double SpeedMps(RoadClass cls);
inline constexpr double MaxSpeedMps = 60.0 / 3.6;

// What lies along one side of a street: it decides whether that side has house numbers.
enum class Frontage : std::uint8_t { Houses, Flats, Park, Water, Open };

struct Node {
    Vec p;
    double mx = 0; // web-mercator x in [0, 1)
    double my = 0; // web-mercator y in [0, 1)
};

// One straight piece of street between two nodes; streets are two-way. The street runs
// from `a` to `b`: `startOffset` is the distance along the street at `a`. The left side (seen
// from a towards b) carries the odd numbers, the right side the even ones.
struct Edge {
    int a = 0;
    int b = 0;
    int street = 0;
    RoadClass cls = RoadClass::Street;
    double length = 0;
    double startOffset = 0;
    Frontage left = Frontage::Open;
    Frontage right = Frontage::Open;
    bool bridge = false;
};

struct Street {
    QString name;     // "Strada Morii", "Bulevardul Eroilor"
    QString baseName; // "Morii", "Eroilor"
    RoadClass cls = RoadClass::Street;
    std::vector<int> edges; // in order from the start of the street
    double length = 0;
};

struct Park {
    QString name;
    std::vector<QPolygonF> cells; // metres; together they form the park
    Vec centre;
};

struct Building {
    QPolygonF outline; // metres
    int street = -1;
    int number = 0;
    QString block; // blocks of flats: "C7"; houses: empty
};

enum class LandmarkKind : std::uint8_t { BusStop, Bank, Hospital, Restaurant, Building, Park };

struct Landmark {
    LandmarkKind kind = LandmarkKind::Building;
    QString name; // bus stop "Mihai Viteazu", bank "Banca Populară", ...
    Vec p;
    int street = -1;
    int number = 0;
};

// The address the model gives a point: the nearest house of the nearest street.
struct Address {
    bool found = false; // false outside the city
    QString street;     // full name, "Strada Morii"
    int streetId = -1;
    int number = 0;   // 0: none (a park or the river on that side)
    QString block;    // blocks of flats only
    QString entrance; // blocks of flats only
    QString district; // neighbourhood
    QString postcode;
    const Landmark *landmark = nullptr; // within a few tens of metres, or the park the point is in
    LatLon point;                       // the house, or the nearest point of the street without a number
    LatLon onStreet;                    // nearest point of the street centre line
    double distance = 0;                // from the asked point to the street centre line, metres
};

// A point on the street graph: on edge `edge`, `offset` metres from its node `a`.
struct StreetPoint {
    int edge = -1;
    double offset = 0;
    double distance = 0; // from the asked point, metres
};

// A deterministic city around a centre: a slightly irregular grid of streets turned by a few
// degrees, boulevards every kilometre or so that go on beyond a ring road, a river with
// bridges, parks, houses and blocks of flats with numbers, and landmarks. The same centre and
// seed always give the same city.
class CityModel
{
public:
    static constexpr double DefaultLatitude = 45.64265;
    static constexpr double DefaultLongitude = 25.58868;
    static constexpr double RingRadius = 3600;  // metres
    static constexpr double OuterRadius = 5000; // boulevards go on this far
    static constexpr double HouseSpacing = 20;  // metres between two numbers on one side
    static constexpr double RiverHalfWidth = 35;
    static constexpr double MaxAddressDistance = 350; // farther from any street: outside the city

    CityModel(LatLon centre, quint32 seed);

    [[nodiscard]] const QString &name() const { return m_name; }
    [[nodiscard]] LatLon centre() const { return m_centre; }
    [[nodiscard]] quint32 seed() const { return m_seed; }

    [[nodiscard]] const std::vector<Node> &nodes() const { return m_nodes; }
    [[nodiscard]] const std::vector<Edge> &edges() const { return m_edges; }
    [[nodiscard]] const std::vector<Street> &streets() const { return m_streets; }
    [[nodiscard]] const std::vector<Park> &parks() const { return m_parks; }
    [[nodiscard]] const std::vector<Building> &buildings() const { return m_buildings; }
    [[nodiscard]] const std::vector<Landmark> &landmarks() const { return m_landmarks; }
    [[nodiscard]] const QPolygonF &river() const { return m_river; } // metres
    // Edges leaving each node: adjacency[adjStart[n] .. adjStart[n + 1]).
    [[nodiscard]] const std::vector<int> &adjStart() const { return m_adjStart; }
    [[nodiscard]] const std::vector<int> &adjacency() const { return m_adjacency; }

    // Conversions between degrees, metres around the centre and web-mercator units.
    [[nodiscard]] Vec toLocal(LatLon p) const;
    [[nodiscard]] LatLon toLatLon(Vec v) const;
    static void toMercator(LatLon p, double &mx, double &my);
    static LatLon fromMercator(double mx, double my);

    // Ids of the edges, buildings and landmarks whose boxes meet `box` (metres), each once.
    void edgesIn(const QRectF &box, std::vector<int> &out) const;
    void buildingsIn(const QRectF &box, std::vector<int> &out) const;
    [[nodiscard]] QRectF bounds() const { return m_bounds; } // of everything drawn, metres

    // Nearest point on any street within `maxDistance` metres; edge -1 when there is none.
    [[nodiscard]] StreetPoint nearestStreet(Vec p, double maxDistance) const;
    // Up to `count` nearest edges, each with its nearest point, nearest first.
    [[nodiscard]] std::vector<StreetPoint> nearestStreets(Vec p, int count, double maxDistance) const;
    [[nodiscard]] Vec pointOn(const StreetPoint &sp) const;

    [[nodiscard]] Address addressAt(LatLon p) const;
    [[nodiscard]] QString districtAt(Vec p) const;
    [[nodiscard]] const Park *parkAt(Vec p) const;
    [[nodiscard]] bool inRiver(Vec p, double margin = 0) const;
    [[nodiscard]] double riverY(double x) const;

private:
    struct Generation;
    struct RawEdge;
    // The layout, in this order (CityGeneration.cpp).
    void generate();
    void layGrid(Generation &g);
    void placeParks(Generation &g);
    void buildStreetGraph(Generation &gen);
    void nameStreets(Generation &g);
    void buildAdjacency();
    void placeBuildings(Generation &g);
    void placeLandmarks(Generation &g);
    void drawRiver();
    void buildIndex();

    // A uniform grid over the city: per cell the ids of the items whose boxes meet it.
    struct Grid {
        double x0 = 0, y0 = 0, cell = 200;
        int cols = 0, rows = 0;
        std::vector<std::vector<int>> cells;
        void init(const QRectF &box, double cellSize);
        void insert(const QRectF &box, int id);
        void query(const QRectF &box, std::vector<int> &out) const;
    };

    LatLon m_centre;
    quint32 m_seed;
    QString m_name;
    double m_metresPerDegLon = 0;

    // The grid the streets are laid on (before turning): line positions and the turn.
    std::vector<double> m_colU;
    std::vector<double> m_rowV;
    double m_turn = 0;
    double m_riverY0 = 0, m_riverAmp = 0, m_riverWave = 1, m_riverPhase = 0;

    std::vector<Node> m_nodes;
    std::vector<Edge> m_edges;
    std::vector<Street> m_streets;
    std::vector<Park> m_parks;
    std::vector<int> m_parkOfCell; // per grid cell, -1 or the park
    std::vector<Building> m_buildings;
    std::vector<Landmark> m_landmarks;
    QPolygonF m_river;
    std::vector<int> m_adjStart;
    std::vector<int> m_adjacency;
    QRectF m_bounds;
    Grid m_edgeGrid;
    Grid m_buildingGrid;
    Grid m_landmarkGrid;
};

} // namespace taxi::city
