"""Writes a photo-like test picture (800 x 520): a sky, a low sun, two lit spheres and their
soft shadows on a floor, in smooth tones that only dithering prints well."""
import math
import sys

from PIL import Image

WIDTH, HEIGHT = 800, 520
HORIZON = 300
SPHERES = [(300, 330, 120, (200, 120, 60)), (560, 380, 80, (70, 130, 190))]
LIGHT = (-0.5, -0.6, 0.62)


def shade(x: int, y: int) -> tuple:
    for cx, cy, r, colour in SPHERES:
        dx, dy = (x - cx) / r, (y - cy) / r
        if dx * dx + dy * dy <= 1:
            dz = math.sqrt(max(0.0, 1 - dx * dx - dy * dy))
            lit = max(0.0, dx * LIGHT[0] + dy * LIGHT[1] + dz * LIGHT[2])
            shine = lit ** 30 * 200
            return tuple(min(255, int(c * (0.15 + 0.85 * lit) + shine)) for c in colour)
    if y < HORIZON:  # sky, lighter toward the sun at the upper right
        glow = max(0.0, 1 - math.hypot(x - 680, y - 90) / 420)
        t = y / HORIZON
        return (int(90 + 100 * t + 60 * glow), int(140 + 80 * t + 50 * glow), int(230 - 10 * t))
    shadow = 1.0
    for cx, cy, r, _ in SPHERES:
        d = math.hypot((x - cx - 0.6 * r) / (1.3 * r), (y - cy - 0.9 * r) / (0.35 * r))
        shadow = min(shadow, 0.45 + 0.55 * min(1.0, d ** 2))
    t = (y - HORIZON) / (HEIGHT - HORIZON)
    base = 150 + 70 * t + 12 * math.sin(x / 9.0 + y / 23.0)
    return (int(base * shadow), int(base * 0.92 * shadow), int(base * 0.8 * shadow))


def main() -> None:
    image = Image.new("RGB", (WIDTH, HEIGHT))
    image.putdata([shade(x, y) for y in range(HEIGHT) for x in range(WIDTH)])
    image.save(sys.argv[1])


if __name__ == "__main__":
    main()
