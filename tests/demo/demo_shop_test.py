"""The demo shop against the templates of its rows: started in a temporary state folder, asked with
corvinel-sitecheck, each row finds the shop's price for offered parts and none for the others.

  demo_shop_test.py <corvinel-sitecheck> <scripts/demo-shop>
"""

import concurrent.futures
import datetime
import sqlite3
import importlib.machinery
import importlib.util
import os
import subprocess
import sys
import tempfile
import unittest

SITECHECK = DEMO_SHOP = None


def load_shop():
    loader = importlib.machinery.SourceFileLoader("demo_shop", DEMO_SHOP)
    module = importlib.util.module_from_spec(importlib.util.spec_from_loader("demo_shop", loader))
    loader.exec_module(module)
    return module


def environment(state):
    env = dict(os.environ, CORVINEL_DEMO_SHOP_DIR=state)
    env["no_proxy"] = env["NO_PROXY"] = "127.0.0.1,localhost"
    return env


class DemoShopRows(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.shop = load_shop()
        cls.parts = cls.shop.load_parts()
        cls.folder = tempfile.TemporaryDirectory()
        cls.env = environment(os.path.join(cls.folder.name, "state"))
        subprocess.run([DEMO_SHOP, "start"], env=cls.env, check=True, timeout=60)
        # Prices follow the shops' date: pinned, so this process predicts the server's prices.
        cls.day = datetime.date(2026, 6, 15)
        subprocess.run([DEMO_SHOP, "date", cls.day.isoformat()], env=cls.env, check=True, timeout=60,
                       capture_output=True)
        sites = subprocess.run([DEMO_SHOP, "sites"], env=cls.env, check=True, capture_output=True, text=True)
        cls.sites = os.path.join(cls.folder.name, "Sites.json")
        with open(cls.sites, "w", encoding="utf-8") as f:
            f.write(sites.stdout)

    @classmethod
    def tearDownClass(cls):
        subprocess.run([DEMO_SHOP, "stop"], env=cls.env, timeout=60)
        cls.folder.cleanup()

    def check(self, row, brand, code):
        run = subprocess.run([SITECHECK, "--sites", self.sites, "--", str(row), brand, code], env=self.env,
                             capture_output=True, text=True, timeout=120)
        return run.returncode, run.stdout + run.stderr

    def check_all(self, cases):
        with concurrent.futures.ThreadPoolExecutor(8) as pool:
            return list(pool.map(lambda c: self.check(*c), cases))

    def test_every_row_reads_the_price_of_the_walkthrough_part(self):
        brand, code = self.shop.example(self.parts)
        self.assertGreater(sum(1 for _, c, _ in self.parts if c == code), 1, "the example number has one brand")
        for row in self.shop.SHOPS:
            with self.subTest(row=row):
                status, output = self.check(row, brand, code)
                self.assertEqual(status, 0, output)
                self.assertIn("Result: price %s\n" % format(self.shop.offer(row, brand, code, self.day), ".15g"), output)

    def test_first_part_of_every_brand_at_every_row(self):
        # Brand names with "&", "'", spaces and non-ASCII letters, and every part number style.
        firsts = {}
        for brand, code, _ in self.parts:
            firsts.setdefault(brand, code)
        cases = [(row, brand, code) for row in self.shop.SHOPS for brand, code in firsts.items()]
        for (row, brand, code), (status, output) in zip(cases, self.check_all(cases)):
            with self.subTest(row=row, brand=brand, code=code):
                price = self.shop.offer(row, brand, code, self.day)
                if price is None:
                    self.assertEqual(status, 1, output)
                    self.assertIn("Result: no price (", output)
                else:
                    self.assertEqual(status, 0, output)
                    self.assertIn("Result: price %s\n" % format(price, ".15g"), output)

    def test_prices_follow_the_shops_date(self):
        brand, code = self.shop.example(self.parts)
        days = [self.day + datetime.timedelta(days=n) for n in range(12)]
        prices = [self.shop.offer(92, brand, code, d) for d in days]
        self.assertGreater(len(set(prices)), 1, "the price never moved in 12 days")
        self.assertTrue(all(p is not None for p in prices), "an offer does not come and go with the date")
        moved = next(d for d, p in zip(days, prices) if p != prices[0])
        try:
            subprocess.run([DEMO_SHOP, "date", moved.isoformat()], env=self.env, check=True, timeout=60,
                           capture_output=True)
            status, output = self.check(92, brand, code)
            self.assertEqual(status, 0, output)
            self.assertIn("Result: price %s\n" % format(self.shop.offer(92, brand, code, moved), ".15g"), output)
        finally:
            subprocess.run([DEMO_SHOP, "date", self.day.isoformat()], env=self.env, check=True, timeout=60,
                           capture_output=True)

    def test_seeded_history_holds_the_shops_prices_of_the_days_before(self):
        brand, code = self.shop.example(self.parts)
        path = os.path.join(self.folder.name, "PriceHistory.sqlite")
        run = subprocess.run([DEMO_SHOP, "seed-history", path, "30"], env=self.env, capture_output=True,
                             text=True, timeout=120)
        self.assertEqual(run.returncode, 0, run.stderr)
        con = sqlite3.connect(path)
        rows = con.execute("SELECT observed_at, shop_row, price, outcome FROM observations WHERE brand = ? AND "
                           "part = ? ORDER BY observed_at, shop_row", (brand, code)).fetchall()
        con.close()
        self.assertEqual(len(rows), 30 * 3)
        self.assertEqual(rows[0][0], (self.day - datetime.timedelta(days=30)).isoformat() + "T09:00:00.000Z")
        self.assertEqual(rows[-1][0], (self.day - datetime.timedelta(days=1)).isoformat() + "T09:00:00.000Z")
        for at, row, price, outcome in rows:
            day = datetime.date.fromisoformat(at[:10])
            self.assertEqual((price, outcome), (self.shop.offer(row, brand, code, day), "priced"))
        again = subprocess.run([DEMO_SHOP, "seed-history", path], env=self.env, capture_output=True, text=True,
                               timeout=120)
        self.assertIn("left as it is", again.stdout)

    def test_part_without_offer_and_unknown_part_give_no_price(self):
        for row in self.shop.SHOPS:
            brand, code, _ = next(p for p in self.parts if self.shop.offer(row, p[0], p[1], self.day) is None)
            with self.subTest(row=row, part=code):
                status, output = self.check(row, brand, code)
                self.assertEqual(status, 1, output)
                self.assertIn("Result: no price (price prefix", output)
            with self.subTest(row=row, part="unknown"):
                status, output = self.check(row, "ARVELTA", "NO-SUCH-PART-1")
                self.assertEqual(status, 1, output)
                self.assertIn("Result: no price (start line not found)", output)


class DemoShopLifecycle(unittest.TestCase):
    def test_stop_and_start_again_on_the_remembered_port(self):
        with tempfile.TemporaryDirectory() as folder:
            state = os.path.join(folder, "state")
            env = environment(state)

            def run(command):
                return subprocess.run([DEMO_SHOP, command], env=env, capture_output=True, text=True, timeout=60)

            self.assertEqual(run("status").returncode, 3)
            self.assertEqual(run("start").returncode, 0)
            with open(os.path.join(state, "port")) as f:
                port = f.read().strip()
            try:
                again = run("start")  # a running shop is reused
                self.assertEqual(again.returncode, 0)
                self.assertIn("127.0.0.1:" + port, again.stdout)
                self.assertEqual(run("status").returncode, 0)
                self.assertEqual(run("stop").returncode, 0)
                self.assertEqual(run("status").returncode, 3)
                self.assertEqual(run("start").returncode, 0)
                self.assertIn("127.0.0.1:" + port, run("status").stdout)
            finally:
                run("stop")
            self.assertEqual(run("status").returncode, 3)


if __name__ == "__main__":
    SITECHECK, DEMO_SHOP = sys.argv[1], sys.argv[2]
    unittest.main(argv=sys.argv[:1], verbosity=2)
