# The boxes of a page's elements as headless Chromium lays them out: for
# each URL given (a page that sets its elements' getBoundingClientRect
# values, "id left top width height" joined by ';', into the root's
# data-boxes attribute), Chromium loads it with a fresh profile, no proxy
# and no network beyond the page's, its DOM is dumped after the load, and
# one line per element is printed: "box <url> <id> <left> <top> <right>
# <bottom>". The URLs are loaded side by side, each bounded to 90 s.
# Exit status 3 when there is no chromium.
import concurrent.futures, html, re, shutil, subprocess, sys, tempfile

CHROMIUM = shutil.which('chromium')


def boxes(url):
    profile = tempfile.mkdtemp(prefix='corvane-chromium-')
    try:
        out = subprocess.run([CHROMIUM, '--headless', '--no-sandbox', '--disable-gpu', '--hide-scrollbars',
                              '--no-proxy-server', '--no-first-run', '--disable-extensions',
                              '--window-size=800,800', '--user-data-dir=' + profile, '--dump-dom', url],
                             stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, timeout=90).stdout
    finally:
        shutil.rmtree(profile, ignore_errors=True)
    found = re.search(rb'data-boxes="([^"]*)"', out)
    lines = []
    for entry in html.unescape(found.group(1).decode()).split(';') if found else []:
        name, left, top, width, height = entry.split(' ')
        left, top, width, height = float(left), float(top), float(width), float(height)
        lines.append('box %s %s %.2f %.2f %.2f %.2f' % (url, name, left, top, left + width, top + height))
    return lines


def main():
    if not CHROMIUM:
        return 3
    with concurrent.futures.ThreadPoolExecutor(max_workers=len(sys.argv) - 1 or 1) as pool:
        for lines in pool.map(boxes, sys.argv[1:]):
            for line in lines:
                print(line)
    return 0


if __name__ == '__main__':
    sys.exit(main())
